// Text recognition of a page's grey pixels with Tesseract: Korean first, then
// English. An engine takes most of a second and tens of megabytes to start, so
// each thread keeps the one it started.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/work_hold.h"

namespace tesseract {
class TessBaseAPI;
}

namespace leafwend {

inline constexpr const char* kRecognitionLanguages = "kor+eng";
inline constexpr const char* kRecognitionDataMissing = "글자 인식에 필요한 파일이 없어요";
// Tesseract keeps coordinates in 16 bits; a page rendered at 300 dpi stays
// well below both limits.
inline constexpr std::uint32_t kRecognitionMaxSide = 32767;
inline constexpr std::uint64_t kRecognitionMaxPixels = 16u * 1024 * 1024;

// A recognised word; the box is in the pixels of the recognised image, the
// confidence a whole number from 0 to 100.
struct RecognizedWord {
  std::string text;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int conf = 0;
};

class Recognizer {
 public:
  // Loads every language of kRecognitionLanguages from Tesseract's own data
  // folder (TESSDATA_PREFIX, else where its packages put the files); nullptr
  // when any of them is missing.
  static std::unique_ptr<Recognizer> start();
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // `pixels` holds width × height bytes, one grey value each, rows top to
  // bottom. While `hold` is held the work waits, before the page and between
  // its words (Tesseract's layout step, a fifth of a page's time, runs on).
  std::vector<RecognizedWord> recognize(std::span<const std::uint8_t> pixels, int width, int height,
                                        const WorkHold* hold = nullptr);

 private:
  explicit Recognizer(std::unique_ptr<tesseract::TessBaseAPI> api);
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

// The calling thread's recognizer, started on its first use and kept for the
// thread's life. nullptr while the language data is missing; the next call
// tries again, so data installed meanwhile is found.
Recognizer* thread_recognizer();

}  // namespace leafwend
