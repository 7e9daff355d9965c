#include "plenmarch/plenapp.h"

int main(int argc, char** argv) { return plenmarch::RunPlenmarch(argc, argv, plenmarch::RunEntries{}); }
