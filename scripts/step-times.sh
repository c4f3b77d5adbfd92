# Sourced by the test scripts: step_done NAME prints the wall time and the
# processor time (user + system of the commands run) since the last step;
# steps_total prints both since the script started.
_step_wall=$SECONDS
_step_cpu=0
_step_file=$(mktemp)
trap 'rm -f "$_step_file"' EXIT
# Sets _cpu to the processor seconds of every command this shell has run and
# waited for (their own children included).
_children_cpu() {
  # The second line of `times` holds the children's user and system time
  # ("XmY.Zs"); `times` runs in this shell, as a subshell would see its own.
  times > "$_step_file"
  _cpu=$(sed -n 2p "$_step_file" | awk '{
    total = 0
    for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
    printf "%.0f", total }')
}
step_done() {
  _children_cpu
  echo "step $1: $((SECONDS - _step_wall)) s wall, $((_cpu - _step_cpu)) s processor"
  _step_wall=$SECONDS
  _step_cpu=$_cpu
}
steps_total() {
  _children_cpu
  echo "total: $SECONDS s wall, $_cpu s processor" \
    "($(awk -v s="$_cpu" 'BEGIN { printf "%.1f", s / 60 }') processor-minutes)"
}
