// A global declared after a function's "}" on the same line, when the function calls a library
// routine, is declared.
// result: 35
int result;
int f() { int i; int s; s = 0; for (i = 0; i < 3; i++) s += i; return s * 10; } int g;
int main() { g = 5; result = f() + g; return 0; }
