/* Global and local declarations: scalars, arrays, initialisers. */
char flag;
int count = 5;
int table[4];
char name[] = "TVC";
int primes[3] = {2, 3, 5};
unsigned int big = 40000;

main() {
  int local;
  char letter;
  local = count;
  letter = name[1];
  table[2] = local + letter;
  flag = primes[2];
}
