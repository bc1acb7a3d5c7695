// What each backend's text operations give the shared ones of
// text_common.cpp. Internal to the automation layer.
#pragma once

namespace ostrel::automation::backend {

// Whether, under the calling thread's locale, the text comparison of two
// texts of printable ASCII (U+0020 to U+007E) of the same length is ASCII
// letter case folding and nothing more, provided the second one holds no
// hyphen or apostrophe (which the platform's word sort may ignore). True only
// for locales whose comparison neither contracts ASCII letters ("cs", "ch",
// "aa", "ll"), nor expands them, nor folds "I" and "i" apart (Turkish,
// Azeri), nor ignores punctuation: findText then compares such windows
// itself, which gives the same answer at a fraction of the cost.
bool asciiFoldsPlainly() noexcept;

}  // namespace ostrel::automation::backend
