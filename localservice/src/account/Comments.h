#pragma once
// The one store of every article's and flash's comments (account/Lists.cpp).
// Whatever names a comment count (the roll, the article lists, the counts
// route, an article's detail) and whatever lists comments (the comment list
// route, the news pages) reads it here, so they all agree, and a comment a
// user writes counts at once.
#include <cstdint>
#include <string>
#include <vector>

namespace localservice {

// Ids of the live news world: its flashes from 700001, its articles from 800001.
constexpr uint32_t kFirstTelegraphId = 700001;
constexpr uint32_t kFirstArticleId = 800001;

struct ShownComment {
  std::string author;
  std::string text;
};

// How many comments the article (or flash) has now.
uint32_t CommentCount(uint32_t article);
// Its comments, newest first, pinned ones included.
std::vector<ShownComment> CommentsOf(uint32_t article);

}  // namespace localservice
