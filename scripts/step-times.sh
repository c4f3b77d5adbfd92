# Sourced by the test scripts: step_done NAME prints the wall time and the
# processor time (user + system of the commands run) since the last step.
_step_wall=$SECONDS
_step_cpu=0
_step_file=$(mktemp)
trap 'rm -f "$_step_file"' EXIT
step_done() {
  local cpu
  # The second line of `times` holds the children's user and system time
  # ("XmY.Zs"); it is read in this shell, as a subshell would see its own.
  times > "$_step_file"
  cpu=$(sed -n 2p "$_step_file" | awk '{
    total = 0
    for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
    printf "%.0f", total }')
  echo "step $1: $((SECONDS - _step_wall)) s wall, $((cpu - _step_cpu)) s processor"
  _step_wall=$SECONDS
  _step_cpu=$cpu
}
