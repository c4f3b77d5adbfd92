// The value of = and of a compound assignment to a char is the stored byte.
// result: 4455
// Small C only: an assignment used as a value (Fast C refuses it by name)
int result;
unsigned char uc;
char sc;
unsigned char ua[2];
int main() {
  unsigned char lu;
  int n;
  n = 0;
  uc = 0;
  while ((uc = uc + 64) != 0) n++;
  result = (uc = 300) * 100;
  lu = 10;
  result = result + (lu += 250) * 10;
  sc = 100;
  result = result + ((sc += 100) == -56) + ((ua[1] = 257) == 1) * 2 + ((sc = 200) < 0) * 4;
  result = result + (n == 3) * 8;
  return 0;
}
