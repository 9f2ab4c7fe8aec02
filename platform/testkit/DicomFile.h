// DICOM files written through GDCM for the tests and benchmarks of the picture reader (the
// program that includes this links GDCM).
#pragma once

#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageWriter.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace lumetra::test {

// A one-frame picture of w x h samples as the file's bytes, its pixel data compressed as
// syntax says (ExplicitVRLittleEndian: GDCM's own choice, uncompressed); "" when GDCM cannot
// write it.
inline std::string WriteDicomFile(
    unsigned w, unsigned h, const gdcm::PixelFormat& pf, gdcm::PhotometricInterpretation::PIType pi,
    const std::vector<char>& pixels,
    gdcm::TransferSyntax::TSType syntax = gdcm::TransferSyntax::ExplicitVRLittleEndian) {
  gdcm::ImageWriter writer;
  gdcm::Image& image = writer.GetImage();
  image.SetNumberOfDimensions(2);
  image.SetDimension(0, w);
  image.SetDimension(1, h);
  image.SetPixelFormat(pf);
  image.SetPhotometricInterpretation(pi);
  gdcm::DataElement data(gdcm::Tag(0x7fe0, 0x0010));
  data.SetByteValue(pixels.data(), std::uint32_t(pixels.size()));
  image.SetDataElement(data);
  if (syntax != gdcm::TransferSyntax::ExplicitVRLittleEndian) {
    image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(syntax);
    change.SetInput(image);
    if (!change.Change()) return {};
    writer.SetImage(change.GetOutput());
  }
  std::ostringstream out;
  writer.SetStream(out);
  if (!writer.Write()) return {};
  return out.str();
}

}  // namespace lumetra::test
