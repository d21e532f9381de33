#include "recognition/recognizer.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace leafwend {
namespace {

bool loaded_all(const tesseract::TessBaseAPI& api) {
  std::vector<std::string> loaded;
  api.GetLoadedLanguagesAsVector(&loaded);
  // Tesseract starts with whatever subset of the languages it found.
  std::string_view wanted = kRecognitionLanguages;
  while (!wanted.empty()) {
    const auto plus = wanted.find('+');
    const auto language = wanted.substr(0, plus);
    if (std::find(loaded.begin(), loaded.end(), language) == loaded.end()) return false;
    wanted = plus == std::string_view::npos ? std::string_view() : wanted.substr(plus + 1);
  }
  return true;
}

// Tesseract spreads parts of a page over four OpenMP threads. On a busy
// two-core machine that took six times the processor time and longer, so a
// page is recognised by the calling thread alone: no parallel region of this
// thread starts more threads. OpenMP is Tesseract's own dependency, so it is
// reached through the loaded library, and a Tesseract built without it needs
// nothing.
void recognise_on_this_thread_only() {
  using SetLevels = void (*)(int);
  static const auto set_levels = reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  if (set_levels) set_levels(0);
}

}  // namespace

Recognizer::Recognizer(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}

Recognizer::~Recognizer() = default;

std::unique_ptr<Recognizer> Recognizer::start() {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(nullptr, kRecognitionLanguages, tesseract::OEM_LSTM_ONLY) != 0 || !loaded_all(*api)) return nullptr;
  // Notes such as the estimated resolution of every page would fill the
  // program's error output.
  api->SetVariable("debug_file", "/dev/null");
  return std::unique_ptr<Recognizer>(new Recognizer(std::move(api)));
}

std::vector<RecognizedWord> Recognizer::recognize(std::span<const std::uint8_t> pixels, int width, int height,
                                                  const WorkHold* hold) {
  std::vector<RecognizedWord> words;
  recognise_on_this_thread_only();
  if (hold) hold->wait();
  // Tesseract asks whether to cancel before each word: the hold waits there and never cancels.
  tesseract::ETEXT_DESC monitor;
  monitor.cancel_this = const_cast<WorkHold*>(hold);
  monitor.cancel = [](void* held, int) {
    if (held) static_cast<const WorkHold*>(held)->wait();
    return false;
  };
  api_->SetImage(pixels.data(), width, height, 1, width);
  if (api_->Recognize(&monitor) == 0) {
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    constexpr auto kWord = tesseract::RIL_WORD;
    if (it && !it->Empty(kWord)) {
      do {
        const std::unique_ptr<char[]> text(it->GetUTF8Text(kWord));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !*text.get() || !it->BoundingBox(kWord, &left, &top, &right, &bottom)) continue;
        const int conf = static_cast<int>(std::lround(std::clamp(it->Confidence(kWord), 0.0f, 100.0f)));
        words.push_back({text.get(), left, top, right - left, bottom - top, conf});
      } while (it->Next(kWord));
    }
  }
  // Frees the page's copy and results until the next page.
  api_->Clear();
  return words;
}

Recognizer* thread_recognizer() {
  thread_local std::unique_ptr<Recognizer> recognizer;
  if (!recognizer) recognizer = Recognizer::start();
  return recognizer.get();
}

}  // namespace leafwend
