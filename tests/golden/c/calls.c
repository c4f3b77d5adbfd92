/* Functions with parameters and return values, calls nested in calls. */
int result;

int add(int x, int y) { return x + y; }

int twice(int v) { return add(v, v); }

store(int v) { result = v; }

main() {
  store(add(twice(3), 4));
  result = twice(result) + 1;
}
