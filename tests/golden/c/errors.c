/* Faults the compilers report: a broken expression, a missing semicolon,
   an assignment to something that is not a variable. */
int a;

main() {
  a = a +;
  a = 3
  5 = a;
}
