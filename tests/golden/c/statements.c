/* Control statements: if, loops, switch, break and continue. */
int i, sum;

main() {
  sum = 0;
  for (i = 0; i < 10; i++) {
    if (i == 3) continue;
    if (i > 7)
      break;
    else
      sum += i;
  }
  while (sum > 5) sum--;
  do {
    sum++;
  } while (sum < 8);
  switch (sum) {
    case 1:
      sum = 10;
      break;
    case 8:
      sum = 20;
      break;
    default:
      sum = 0;
  }
}
