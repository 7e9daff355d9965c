// The pictures of Ombrel's raster image entities, over libtiff: monochrome (kind 100) or
// RGB pictures read from TIFF files, turned, mirrored, reversed, stretched onto a drawing
// surface, and written back as a complete TIFF stream (Group 4 for monochrome pictures).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ombrel/image.h"

namespace ombrix {

class CzvTiffImage : public ombrel::CzvImage {
 public:
  // A monochrome picture of the given pixels (1 ink, 0 paper) or an RGB one (0x00BBGGRR).
  CzvTiffImage(unsigned width, unsigned height, double dpi, bool mono, std::vector<std::uint32_t> pixels);
  // Reads a TIFF stream; null when it is not one libtiff decodes.
  static std::unique_ptr<CzvTiffImage> FromTiff(const std::vector<unsigned char>& bytes);
  std::vector<unsigned char> ToTiff() const;

  std::unique_ptr<ombrel::CzvImage> Duplicate() const override { return std::make_unique<CzvTiffImage>(*this); }
  int Kind() const override { return mono_ ? 100 : 24; }
  int IsValid() const override { return width_ > 0 && height_ > 0; }
  unsigned PixelWidth() const override { return width_; }
  unsigned PixelHeight() const override { return height_; }
  double Width() const override { return width_ * 25.4 / dpi_; }
  double Height() const override { return height_ * 25.4 / dpi_; }
  void MirrorLeftRight() override;
  void MirrorTopBottom() override;
  void Rotate(const double* sine, const double* cosine) override;
  int Reverse() override;
  void Draw(ombrel::CDC* dc, int left, int top, double fx, double fy, ombrel::COLORREF foreground,
            ombrel::COLORREF background) const override;
  bool Write(ombrel::CKFile* file) const override;

  std::uint32_t At(unsigned x, unsigned y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

 private:
  unsigned width_, height_;
  double dpi_;
  bool mono_;
  std::vector<std::uint32_t> pixels_;  // row-major from the top
};

// The image library that reads TIFF files for the entities; installed by Install().
class CzvTiffLibrary : public ombrel::CzvImage::Library {
 public:
  int IsMonoImage(const char* path, int* value) override;
  std::unique_ptr<ombrel::CzvImage> Load(ombrel::CKFile* file, int value, int result) override;
  static void Install();
};

}  // namespace ombrix
