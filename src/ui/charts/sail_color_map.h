#pragma once
// The colour each sail configuration wears in the polar diagram, the Sailect table and images of
// them. A configuration keeps its colour as long as the set of configurations is unchanged, so the
// crew can rely on "blue is Main+J1" between refreshes. Plain C++; not thread-safe (GUI thread).

#include <map>
#include <string>
#include <vector>

namespace skv::charts {

// The 16 colours, in the order they are handed out.
const std::vector<std::string>& sail_palette();

class SailColorMap {
 public:
  // Rebuilds the map when it is empty or its keys differ from the configurations: the i-th
  // configuration gets palette entry i mod 16. Returns true when it was rebuilt.
  bool sync(const std::vector<std::string>& configurations);

  // Colours for the configurations, in their order. With a non-empty map, each takes its colour
  // from the map, and one not yet in it gets palette entry (size of the map) mod 16, stored at
  // once; with an empty map they get palette entries by position, nothing stored.
  std::vector<std::string> lookup(const std::vector<std::string>& configurations);
  std::string lookup(const std::string& configuration);

  const std::map<std::string, std::string>& colors() const { return colors_; }
  bool empty() const { return colors_.empty(); }

 private:
  std::map<std::string, std::string> colors_;
};

}  // namespace skv::charts
