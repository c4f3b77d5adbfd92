/* The corpus program runs under this harness: TOI converts a double to an int (the
   integer part's low 16 bits), out points at NOUT ints, and main returns prog's value. */
int TOI(double d)
{
    int i;
    i = d;
    return i;
}
/* NOUT 14: class scores: mean*100, variance*10, std-dev*100 (Newton), counts above mean and within one sd,
   grades by distance from the mean, z-score*100 of the first four */
int sc[20];
double mean;
double var;
double sd;
double d;
double s;
int *out;
int prog()
{
    int i;
    int n;
    int sum;
    int above;
    int within;
    int ga;
    int gb;
    int gc;
    int two;
    int zero;
    int hundred;
    int ten;
    unsigned seed;
    zero = 0; two = 2; hundred = 100; ten = 10;
    seed = 4321;
    n = 20;
    sum = 0;
    for (i = 0; i < n; i++) {
        seed = seed * 25173 + 13849;
        sc[i] = 35 + (seed >> 8) % 61;
        sum += sc[i];
    }
    mean = sum;
    mean = mean / n;
    var = 0;
    for (i = 0; i < n; i++) {
        d = sc[i];
        d = d - mean;
        var = var + d * d;
    }
    var = var / n;
    sd = var;
    for (i = 0; i < 30; i++) sd = (sd + var / sd) / two;
    above = 0; within = 0; ga = 0; gb = 0; gc = 0;
    for (i = 0; i < n; i++) {
        d = sc[i];
        if (d > mean) above++;
        s = d - mean;
        if (s < zero) s = -s;
        if (s <= sd) within++;
        if (d >= mean + sd) ga++;
        else if (d >= mean - sd) gb++;
        else gc++;
    }
    out[0] = sum;
    out[1] = TOI(mean * hundred);
    out[2] = TOI(var * ten);
    out[3] = TOI(sd * hundred);
    out[4] = above; out[5] = within; out[6] = ga; out[7] = gb; out[8] = gc;
    for (i = 0; i < 4; i++) {
        d = sc[i];
        d = (d - mean) / sd;
        out[9 + i] = TOI(d * hundred);
    }
    out[13] = sc[0] * 100 + sc[19];
    return above;
}
int outbuf[14];
main()
{
    out = outbuf;
    return prog();
}
