/* Structures: members, arrays of structures, pointers to them. */
struct point {
  int x;
  char y;
};

struct point origin;
struct point path[3];
struct point *cursor;

main() {
  origin.x = 10;
  origin.y = 2;
  path[1].x = origin.x + 1;
  cursor = &path[2];
  cursor->x = 5;
  cursor->y = cursor->x + path[1].y;
}
