// The first words of every message a start that fails writes, from either executable.
#pragma once

namespace leafwend::gtk {

inline constexpr const char* kStartFailure = "Leafwend 데스크톱을 시작하지 못했습니다";

}  // namespace leafwend::gtk
