// Converts one bilevel scan to a DXF in page millimetres (origin bottom-left, y up), as the
// program's CAD or MAP conversion makes it, for scoring by outside tools.
//
// usage: r2v_todxf [--map] [--no-promote] [--smoothing N] [--rectify] SCAN.tif OUT.dxf
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "r2vpage.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"

int main(int argc, char** argv) {
  r2vpage::Options options;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--map") == 0) {
      options.map = 1;
    } else if (std::strcmp(argv[i], "--no-promote") == 0) {
      options.promote = 0;
    } else if (std::strcmp(argv[i], "--smoothing") == 0 && i + 1 < argc) {
      options.smoothing = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--rectify") == 0) {
      options.rectify = 1;
    } else if (in.empty()) {
      in = argv[i];
    } else {
      out = argv[i];
    }
  }
  if (in.empty() || out.empty()) {
    std::fprintf(stderr, "usage: r2v_todxf [--map] [--no-promote] [--smoothing N] [--rectify] SCAN.tif OUT.dxf\n");
    return 2;
  }
  std::FILE* file = std::fopen(in.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "r2v_todxf: cannot open %s\n", in.c_str());
    return 1;
  }
  rastkit::OwnedImage image(rastImportImage(file, 0, nullptr, nullptr, nullptr, 0));
  std::fclose(file);
  if (image == nullptr) {
    std::fprintf(stderr, "r2v_todxf: cannot read %s\n", in.c_str());
    return 1;
  }
  std::vector<r2vpage::Prim> prims;
  const bool converted = r2vpage::Convert(image.get(), options, &prims);
  image.reset();
  if (!converted || !r2vpage::WriteDxf(out, prims)) {
    std::fprintf(stderr, "r2v_todxf: conversion of %s failed\n", in.c_str());
    return 1;
  }
  return 0;
}
