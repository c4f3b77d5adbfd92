// A pointer that a function returns, or that is read from an array of pointers, a pointer to
// pointer, a parameter or a member, keeps the sign of what it points to when dereferenced: 200
// from an unsigned char is 200, and an unsigned int above 32767 divides and compares unsigned.
// result: 22227
int result;
unsigned char bytes[4];
char chars[4];
unsigned words[2];
unsigned char *table[2];
unsigned char **through;
struct holder { int a; unsigned char **bytes; };
struct holder holders[2];
unsigned char *ubytes(int k) {
  return bytes + k;
}
char *sbytes(int k) {
  return chars + k;
}
unsigned *uwords() {
  return words;
}
int sum(unsigned char *t[], unsigned char **u) {
  return t[1][0] + **u;
}
int main() {
  int r;
  unsigned char **local;
  bytes[1] = 200;
  chars[1] = -3;
  words[0] = 40000;
  table[1] = bytes + 1;
  through = table;
  local = table + 1;
  holders[1].bytes = table;
  r = *ubytes(1) + ubytes(0)[1] + *(ubytes(0) + 1) - 600;
  r = r * 10 + *sbytes(1) + 5;
  r = r * 10 + (*uwords() / 20000 == 2) + (uwords()[0] > 1);
  r = r * 10 + (table[1][0] == 200) + (**local == 200 ? through[1][0] - 199 : 0);
  r = r * 10 + (sum(table, local) == 400) + (holders[1].bytes[1][0] == 200);
  result = r * 10 + 7;
  return 0;
}
