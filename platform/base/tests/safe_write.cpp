// Test helper: replaces the file named by its first argument with its second argument
// through a safe replace; exits with 0 on success.
#include "qbase/files.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  return qbase::WriteFileSafely(argv[1], argv[2]) ? 0 : 1;
}
