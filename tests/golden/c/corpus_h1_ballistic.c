/* The corpus program runs under this harness: TOI converts a double to an int (the
   integer part's low 16 bits), out points at NOUT ints, and main returns prog's value. */
int TOI(double d)
{
    int i;
    i = d;
    return i;
}
/* NOUT 16: projectile with drag, four launch angles; steps, range*10, max height*100, flight time*16 */
double g;
double dt;
double x;
double y;
double vx;
double vy;
double drag;
double maxh;
double t;
int *out;
int zero;
int one;
int ten;
int hundred;
int i16;
int i64;
int i98;
int prog()
{
    int steps;
    int ang;
    int k;
    zero = 0; one = 1; ten = 10; hundred = 100; i16 = 16; i64 = 64; i98 = 98;
    g = i98; g = g / ten;
    dt = one; dt = dt / i16;
    drag = one; drag = drag / i64; drag = drag / i16;
    k = 0;
    for (ang = 1; ang <= 4; ang++) {
        x = zero; y = zero; t = zero;
        vx = 50 - ang * 10;
        vy = ang * 12;
        maxh = zero;
        steps = 0;
        while (y >= zero && steps < 500) {
            x = x + vx * dt;
            y = y + vy * dt;
            vy = vy - g * dt;
            vx = vx - vx * drag;
            if (y > maxh) maxh = y;
            t += dt;
            steps++;
        }
        out[k++] = steps;
        out[k++] = TOI(x * ten);
        out[k++] = TOI(maxh * hundred);
        out[k++] = TOI(t * i16);
    }
    return k;
}
int outbuf[16];
main()
{
    out = outbuf;
    return prog();
}
