/*
 * Builds asset indexes from key lists and checks that looking a key up leads back to that key's
 * place in the list. build_asset_index yields a hash key, displacement pairs and an order;
 * asset_index_position turns a key into a position using the first two, and order maps that
 * position to the index in the input. A lookup therefore needs the hash key, pairs and key count
 * of the same build.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/asset_index.h"

namespace {

using qiro::config::asset_index_position;
using qiro::config::build_asset_index;

void expect_every_key_has_its_own_position(const std::vector<std::string>& keys) {
  auto index = build_asset_index(keys);
  ASSERT_TRUE(index.has_value()) << keys.size() << " keys";
  ASSERT_EQ(index->order.size(), keys.size());
  // One pair for every five keys, rounded up: 5 keys take one, 6 take two.
  EXPECT_EQ(index->pairs.size(), (keys.size() + 4) / 5);
  // As many distinct values as keys means that no input index appears twice in the order.
  std::set<size_t> seen(index->order.begin(), index->order.end());
  EXPECT_EQ(seen.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    auto position = asset_index_position(keys[i], index->hash_key, index->pairs, keys.size());
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(index->order[*position], i) << keys[i];
  }
}

TEST(AssetIndex, PlacesEveryKeyOnItsOwnPosition) {
  // The released front end's eleven files take three displacement pairs.
  expect_every_key_has_its_own_position({
      "/assets/index-Dk31LH3J.css", "/logo/QIRO_Cb.png", "/logo/QIRO_B.png", "/favicon.svg",
      "/assets/index-Xy8iZV40.js", "/logo/QIRO_Cw.png", "/icons.svg", "/logo/QIRO_W.png", "/index.html",
      "/logo/initializing-qiro.png", "/logo/brixhavenlogo.png",
  });
  // 5 and 6 sit on either side of the step from one pair to two.
  for (size_t count : {1u, 2u, 5u, 6u, 17u, 64u, 200u}) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < count; ++i) keys.push_back("/assets/file-" + std::to_string(i) + ".png");
    expect_every_key_has_its_own_position(keys);
  }
}

TEST(AssetIndex, IsReproducible) {
  const std::vector<std::string> keys = {"/index.html", "/assets/index.js", "/\xed\x95\x9c.png"};
  auto first = build_asset_index(keys);
  auto second = build_asset_index(keys);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->hash_key, second->hash_key);
  EXPECT_EQ(first->order, second->order);
}

TEST(AssetIndex, EmptyAndRepeatedKeys) {
  auto empty = build_asset_index({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->pairs.empty());
  EXPECT_FALSE(asset_index_position("/index.html", empty->hash_key, empty->pairs, 0).has_value());
  // Equal keys always land on the same position, so no index can separate them and the build must
  // fail.
  EXPECT_FALSE(build_asset_index({"/a", "/a"}).has_value());
}

}  // namespace
