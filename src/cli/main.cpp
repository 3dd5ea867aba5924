#include <cstdio>
int main() { std::puts("usage: stovial [--site DIR] describe PROGID | call PROGID.OPERATION JSON"); return 2; }
