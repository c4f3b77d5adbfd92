// A struct pointer held in an array steps, compound-assigns and subtracts by whole structs.
// result: 3324
int result;
struct s { int a; char b; };
struct s sv[5];
struct s *sp[2];
int main() {
  sv[3].a = 4;
  sp[0] = sv + 2;
  sp[1] = sp[0] + 1;
  sp[0] += 1;
  result = (sp[0] - sv) * 1000 + (sp[1] - sv) * 100;
  sp[1] -= 1;
  sp[1] += 1;
  result = result + (sp[1] - sp[0] + 2) * 10 + sp[0]->a;
  return 0;
}
