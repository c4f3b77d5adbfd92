/* Prototypes of every parameter count, declared in another order than the
   functions are defined, one declared twice, one after its body, some with
   their parameters unnamed. */
int total;

int three(int a, int b, int c);
int two(int, int);
char *at(char *, int);
int none();
int one(int z);
int twice(int a) { return a * 2; }
int twice(int a);
int one(int z);

main() {
  total = three(1, 2, 3) + two(5, 6) + one(4) + none();
  total = total + *at("abc", 1) + twice(21);
}

int none() { return 1000; }
int two(int a, int b) { return a * b; }
int one(int z) { return z + 100; }
char *at(char *s, int i) { return s + i; }
int three(int a, int b, int c) { return a * 100 + b * 10 + c; }
