/* An interrupt callback and a main loop that call the same routines: Fast C keeps parameters
   and locals in fixed cells, so each routine with cells that both reach is named. */
int frame;
char colours[4];

/* No parameters and no locals: nothing of its own to overwrite. */
tick() { frame = frame + 1; }

/* Its parameter is a cell. */
plot(int at, char colour) { Poke(0x8000 + at, colour); }

ItCallBack() {
  tick();
  plot(frame & 63, 1);
  Out(0, frame);
}

main() {
  int i;
  InitInterrupt(DefUserIT);
  for (;;) {
    tick();
    for (i = 0; i < 64; i++) plot(i, colours[i & 3]);
    Out(0, 0);
    SetBorder(i);
  }
}
