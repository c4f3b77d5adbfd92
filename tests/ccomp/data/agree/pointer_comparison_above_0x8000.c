// Pointers compare as addresses, without sign: one at 0x8010 lies above one at 0x7FF0 for
// char, unsigned char and int pointers alike, whether set from a constant or stepped across
// 0x8000. Their difference stays a signed int.
// result: 4095
int result;
char *cp;
char *cq;
char *ctop;
unsigned char *up;
unsigned char *uq;
int *ip;
int *iq;
int main() {
  int r;
  r = 0;
  cp = 0;
  cp = cp + 0x7FF0;
  cq = cp + 0x20;
  ctop = cq + 0x7FEE;
  up = 0;
  up = up + 0x7FF0;
  uq = up + 0x20;
  ip = 0;
  ip = ip + 0x3FF8;
  iq = ip + 0x10;
  if (cp < cq && cp <= cq && !(cp > cq) && !(cp >= cq)) r = r + 1;
  if (cq > cp && cq >= cp && !(cq < cp) && !(cq <= cp)) r = r + 2;
  if (up < uq && up <= uq && !(up > uq) && !(up >= uq)) r = r + 4;
  if (uq > up && uq >= up && !(uq < up) && !(uq <= up)) r = r + 8;
  if (ip < iq && ip <= iq && !(ip > iq) && !(ip >= iq)) r = r + 16;
  if (iq > ip && iq >= ip && !(iq < ip) && !(iq <= ip)) r = r + 32;
  if (cp < cp + 0x10 + 0x10 && ctop > cq && cp + 0x20 >= cq && ctop - 0x7FEE <= cq) r = r + 64;
  if (ip + 8 > ip && ip + 8 >= iq - 8 && ip + 7 < ip + 9 && iq - 1 <= iq) r = r + 128;
  if (cq - cp == 32 && cp - cq == -32 && cp - cq < 0) r = r + 256;
  if (iq - ip == 16 && ip - iq == -16 && ip - iq < 0) r = r + 512;
  if (uq - up == 32 && up - uq < 0 && (cp - cq) / 2 == -16) r = r + 1024;
  if (cq != cp && cp + 0x20 == cq && up + 0x20 == uq && ip + 0x10 == iq) r = r + 2048;
  result = r;
  return 0;
}
