// libpng error handling shared by the PNG reader and writer: errors longjmp back with their text.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace lumetra {

// libpng's error pointer: where the text of the last error is kept.
struct TPngMessage {
  char Text[200] = {};
};

inline void PngError(png_structp png, png_const_charp msg) {
  auto* m = static_cast<TPngMessage*>(png_get_error_ptr(png));
  std::snprintf(m->Text, sizeof m->Text, "%s", msg);
  png_longjmp(png, 1);
}

inline void PngWarning(png_structp, png_const_charp) {}

// Runs f with libpng errors turned into false; f must hold no object with a destructor.
template <class F>
bool PngProtected(png_structp png, F&& f) {
  if (setjmp(png_jmpbuf(png))) return false;
  f();
  return true;
}

}  // namespace lumetra
