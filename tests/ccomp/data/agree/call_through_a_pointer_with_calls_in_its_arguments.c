// A call through a function pointer whose arguments call functions (also through the pointer)
// passes each argument to its own call.
// result: 31
int result;
int r[5];
// The reference takes the parameter list of the pointer's type only when it is written out.
#ifdef __SDCC
int (*fp)(int, int);
#else
int (*fp)();
#endif
int f1(int a, int b) { return a * 10 + b; }
int main() {
  fp = f1;
  r[0] = (*fp)(1, f1(2, 3));
  r[1] = fp(1, f1(2, 3));
  r[2] = f1(1, (*fp)(2, 3));
  r[3] = (*fp)((*fp)(1, 2), 3);
  r[4] = fp(4, fp(5, 6));
  result = (r[0] == 33) + (r[1] == 33) * 2 + (r[2] == 33) * 4 + (r[3] == 123) * 8 + (r[4] == 96) * 16;
  return 0;
}
