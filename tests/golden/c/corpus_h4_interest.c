/* The corpus program runs under this harness: TOI converts a double to an int (the
   integer part's low 16 bits), out points at NOUT ints, and main returns prog's value. */
int TOI(double d)
{
    int i;
    i = d;
    return i;
}
/* NOUT 16: savings at 5% a year compounded monthly (balance and cents for years 1..10),
   a loan's monthly payment found by bisection (cents) and the months a 2000 loan takes at 60 a month */
double balance;
double rate;
double monthly;
double lo;
double hi;
double mid;
double rem;
double pay;
int *out;
int prog()
{
    int year;
    int m;
    int whole;
    int k;
    int it;
    int zero;
    int five;
    int hundred;
    int twelve;
    int two;
    int months;
    zero = 0; five = 5; hundred = 100; twelve = 12; two = 2;
    rate = five; rate = rate / hundred;
    monthly = rate / twelve;
    balance = 1000;
    k = 0;
    for (year = 1; year <= 5; year++) {
        for (m = 1; m <= 12; m++) balance = balance + balance * monthly;
        whole = TOI(balance);
        out[k++] = whole;
        out[k++] = TOI((balance - whole) * hundred);
    }
    lo = zero; hi = 1000;
    for (it = 0; it < 40; it++) {
        mid = (lo + hi) / two;
        rem = 1000;
        for (m = 0; m < 24; m++) rem = rem + rem * monthly - mid;
        if (rem > zero) lo = mid; else hi = mid;
    }
    whole = TOI(mid * hundred);
    out[k++] = whole;
    out[k++] = TOI((mid * hundred - whole) * hundred);
    rem = 2000; months = 0; pay = 60;
    while (rem > zero && months < 100) {
        rem = rem + rem * monthly - pay;
        months++;
    }
    out[k++] = months;
    out[k++] = TOI(rem * hundred);
    rem = 2000;
    rem *= monthly;
    out[k++] = TOI(rem * hundred);
    out[k] = k;
    k++;
    return k;
}
int outbuf[16];
main()
{
    out = outbuf;
    return prog();
}
