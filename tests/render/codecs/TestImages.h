#pragma once
// Helpers shared by the codec tests: where the fixtures and the optional
// image corpus live, file reading, and the pixel hash used by
// tests/fixtures/images/reference-pixels.txt.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "render/codecs/PixelBuffer.h"

namespace backlume {
namespace test {

inline bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline std::string FixtureDir() { return std::string(BACKLUME_SOURCE_DIR) + "/tests/fixtures/images"; }

// The shared image corpus (its images/ folder), or "" when this checkout has
// none: BACKLUME_CORPUS, then the usual places beside the source tree.
inline std::string CorpusImagesDir() {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("BACKLUME_CORPUS")) {
    candidates.push_back(std::string(env) + "/images");
    candidates.push_back(env);
  }
  candidates.push_back(std::string(BACKLUME_SOURCE_DIR) + "/../shared/corpus/images");
  candidates.push_back("/work/shared/corpus/images");
  for (const auto& c : candidates) {
    if (IsDir(c + "/truevision-tga") || IsDir(c + "/gdk-pixbuf")) return c;
  }
  return std::string();
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The signature every whole-buffer decoder of ours has (TGA, PCX).
using DecodeFn = bool (*)(const uint8_t* data, size_t size, PixelBuffer& out);

// One such decoder and its folder of fixtures under tests/fixtures/images.
struct FixtureDecoder {
  DecodeFn decode;
  const char* folder;

  bool Decode(const std::vector<uint8_t>& bytes, PixelBuffer& out) const {
    return decode(bytes.data(), bytes.size(), out);
  }

  // A fixture that must exist and decode; either failing fails the test.
  PixelBuffer Fixture(const std::string& name) const {
    PixelBuffer image;
    const std::vector<uint8_t> bytes = ReadFile(FixtureDir() + "/" + folder + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_TRUE(Decode(bytes, image)) << name;
    return image;
  }
};

inline std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline std::string Extension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  for (auto& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext;
}

// FNV-1a 64 over RGBA bytes, colour zeroed where alpha is zero.
inline uint64_t PixelHash(const PixelBuffer& image) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const uint8_t* p = &image.pixels[i];
    uint8_t rgba[4] = {p[2], p[1], p[0], p[3]};
    if (rgba[3] == 0) rgba[0] = rgba[1] = rgba[2] = 0;
    for (uint8_t b : rgba) h = (h ^ b) * 0x100000001b3ull;
  }
  return h;
}

struct ReferenceEntry {
  std::string corpusPath;  // relative to the corpus images folder
  int width = 0, height = 0;
  uint64_t hash = 0;
};

inline std::vector<ReferenceEntry> LoadReferences(const std::string& ext) {
  std::vector<ReferenceEntry> out;
  std::ifstream in(FixtureDir() + "/reference-pixels.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ReferenceEntry e;
    char path[512];
    unsigned long long hash = 0;
    if (std::sscanf(line.c_str(), "%511s %d %d %llx", path, &e.width, &e.height, &hash) != 4) continue;
    e.corpusPath = path;
    e.hash = hash;
    if (Extension(e.corpusPath) == ext) out.push_back(e);
  }
  return out;
}

// The committed copy in fixtures/images/<ext>/ if there is one, else the
// corpus file, else "".
inline std::string LocateReferenceImage(const ReferenceEntry& e, const std::string& corpus) {
  std::string fixture = FixtureDir() + "/" + Extension(e.corpusPath) + "/" + BaseName(e.corpusPath);
  if (IsFile(fixture)) return fixture;
  if (!corpus.empty() && IsFile(corpus + "/" + e.corpusPath)) return corpus + "/" + e.corpusPath;
  return std::string();
}

// Decodes every reference entry of one kind (from the committed fixtures, or
// from the corpus when it is present) and checks its size and pixels.
// Returns how many were checked.
inline int CheckReferences(const std::string& ext, DecodeFn decode) {
  const std::string corpus = CorpusImagesDir();
  int checked = 0;
  for (const auto& ref : LoadReferences(ext)) {
    const std::string path = LocateReferenceImage(ref, corpus);
    if (path.empty()) continue;
    const std::vector<uint8_t> bytes = ReadFile(path);
    PixelBuffer image;
    if (!decode(bytes.data(), bytes.size(), image)) {
      ADD_FAILURE() << ref.corpusPath << " does not decode";
      continue;
    }
    EXPECT_EQ(image.width, ref.width) << ref.corpusPath;
    EXPECT_EQ(image.height, ref.height) << ref.corpusPath;
    EXPECT_EQ(PixelHash(image), ref.hash) << ref.corpusPath;
    ++checked;
  }
  return checked;
}

// Every regular file under `dir`, recursively, sorted.
inline std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace test
}  // namespace backlume
