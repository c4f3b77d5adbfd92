/* The corpus program runs under this harness: TOI converts a double to an int (the
   integer part's low 16 bits), out points at NOUT ints, and main returns prog's value. */
int TOI(double d)
{
    int i;
    i = d;
    return i;
}
/* NOUT 18: Mandelbrot set 32x16 in doubles, iteration counts per row (max 20), total, points inside */
double cx;
double cy;
double x;
double y;
double x2;
double y2;
double xmin;
double ymin;
double dx;
double dy;
double four;
int *out;
int prog()
{
    int row;
    int col;
    int it;
    int rowsum;
    int total;
    int inside;
    int i2;
    int i5;
    int i16;
    int i32;
    int zero;
    zero = 0; i2 = 2; i5 = 5; i16 = 16; i32 = 32;
    four = 4;
    xmin = -2;
    ymin = -1;
    dx = i5; dx = dx / i2; dx = dx / i32;
    dy = i2; dy = dy / i16;
    total = 0; inside = 0;
    for (row = 0; row < 16; row++) {
        cy = row;
        cy = ymin + cy * dy;
        rowsum = 0;
        for (col = 0; col < 32; col++) {
            cx = col;
            cx = xmin + cx * dx;
            x = zero; y = zero; it = 0;
            while (it < 20) {
                x2 = x * x;
                y2 = y * y;
                if (x2 + y2 > four) break;
                y = x * y;
                y = y + y + cy;
                x = x2 - y2 + cx;
                it++;
            }
            if (it == 20) inside++;
            rowsum += it;
        }
        out[row] = rowsum;
        total += rowsum;
    }
    out[16] = total;
    out[17] = inside;
    return total;
}
int outbuf[18];
main()
{
    out = outbuf;
    return prog();
}
