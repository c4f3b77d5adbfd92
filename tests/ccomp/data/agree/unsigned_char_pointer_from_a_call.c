// A pointer that a function returns, a word of an array of pointers or a pointer to pointer
// gives when dereferenced holds the sign of what it points to: 200 from an unsigned char is
// 200, and an unsigned int above 32767 divides and compares as unsigned.
// result: 2207
// Small C only: Fast C refuses a dereference or a subscript of a call ("szintaktikai hiba")
int result;
unsigned char bytes[4];
char chars[4];
unsigned words[2];
unsigned char *ubytes(int k) {
  return bytes + k;
}
char *sbytes(int k) {
  return chars + k;
}
unsigned *uwords() {
  return words;
}
unsigned char *table[2];
unsigned char **through;
int main() {
  int r;
  unsigned char **local;
  bytes[1] = 200;
  chars[1] = -3;
  words[0] = 40000;
  table[1] = bytes;
  through = table;
  local = table + 1;
  r = *ubytes(1) + ubytes(0)[1] + *(ubytes(0) + 1) - 600;
  r = r * 10 + *sbytes(1) + 3;
  r = r * 10 + (*uwords() / 20000 == 2) + (uwords()[0] > 1);
  r = r * 10 + (table[1][1] == 200) + (local[0][1] == 200 ? through[1][1] - 199 : 0);
  result = r * 100 + 7;
  return 0;
}
