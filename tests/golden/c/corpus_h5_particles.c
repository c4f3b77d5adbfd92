/* The corpus program runs under this harness: TOI converts a double to an int (the
   integer part's low 16 bits), out points at NOUT ints, and main returns prog's value. */
int TOI(double d)
{
    int i;
    i = d;
    return i;
}
/* NOUT 14: four particles bouncing in a box (struct array with double members, pointer walk),
   helpers with double parameters called with int arguments (prototype and earlier definition),
   a Fahrenheit table with rounding, and a temperature average that takes a char and an unsigned */
struct part {
    double x;
    double v;
    int hits;
};
struct part ps[4];
double lo;
double hi;
int *out;
int two;
int ten;
int hundred;
int five;
int i32;
int bucket(double x, int width);
double clampd(double v, double a, double b)
{
    if (v < a) return a;
    if (v > b) return b;
    return v;
}
double avg3(double a, double b, double c)
{
    double three;
    three = 3;
    return (a + b + c) / three;
}
int prog()
{
    int i;
    int step;
    int k;
    int c;
    char cc;
    unsigned uu;
    double f;
    struct part *p;
    two = 2; ten = 10; hundred = 100; five = 5; i32 = 32;
    lo = 0; hi = 100;
    for (i = 0; i < 4; i++) {
        ps[i].x = i * 20 + 5;
        ps[i].v = i * 3 - 4;
        ps[i].v = ps[i].v / two;
        ps[i].hits = 0;
    }
    for (step = 0; step < 60; step++) {
        for (p = ps; p < ps + 4; p++) {
            p->x += p->v;
            if (p->x <= lo || p->x >= hi) {
                p->v = -p->v;
                p->hits++;
                p->x = clampd(p->x, lo, hi);
            }
        }
    }
    k = 0;
    for (i = 0; i < 4; i++) {
        out[k++] = TOI(ps[i].x * ten);
        out[k++] = ps[i].hits;
    }
    out[k++] = bucket(ps[1].x, 7);
    c = -40;
    f = c * 9;
    f = f / five + i32;
    out[k++] = TOI(f);
    out[k++] = TOI(clampd(150, lo, hi));
    cc = -7; uu = 50000;
    out[k++] = TOI(avg3(cc, uu, 1) * ten);
    out[k++] = TOI(avg3(c, two, hundred));
    out[k++] = bucket(hi, 9);
    return k;
}
int bucket(double x, int width)
{
    int b;
    b = TOI(x);
    return b / width;
}
int outbuf[14];
main()
{
    out = outbuf;
    return prog();
}
