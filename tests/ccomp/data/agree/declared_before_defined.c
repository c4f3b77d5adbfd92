// A function declared, called, then defined, and an "extern" global used before its definition.
// result: 47
int result;
int twice();
extern int v;
int main() {
  v = 20;
  result = twice() + 7;
  return 0;
}
int v;
int twice() { return v * 2; }
