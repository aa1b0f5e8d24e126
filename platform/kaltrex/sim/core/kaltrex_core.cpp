// Stand-in libkaltrex_core.so: the programs link it and call nothing of it, so it exports nothing.
namespace {

// Keeps the library's one translation unit from being empty.
[[maybe_unused]] constexpr int kStandInMarker = 1;

}  // namespace
