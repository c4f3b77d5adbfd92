/* Pointers to scalars and arrays, pointer arithmetic, strings. */
int values[5];
char text[] = "abc";
int *p;
char *s;
int n;

main() {
  p = values;
  *p = 1;
  p++;
  *p = 2;
  p = &values[3];
  *(p + 1) = *p + values[0];
  s = text;
  n = 0;
  while (*s) {
    n++;
    s++;
  }
}
