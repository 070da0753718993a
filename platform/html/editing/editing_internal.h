// Tree surgery shared by the editing model's files: splitting, deleting and inserting at
// positions, the blocks and text runs of a range. Not part of the library's interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/html/document/dom.h"
#include "platform/html/editing/editing.h"
#include "platform/html/editing/editing_shared.h"

namespace platform::html::editing {

bool IsBlockTag(const std::string& tag);
// Blocks that hold lines of text (a paragraph's kind): p, div, li, h1-h6, pre, td, ...
bool IsParagraphTag(const std::string& tag);
// Elements whose content is not shown: script, style, head, title, ...
bool IsHiddenTag(const std::string& tag);
// Inline elements that only format text (b, font, span, a, ...).
bool IsInlineFormatTag(const std::string& tag);

// The nearest paragraph-like block holding `node` (or the nearest block container: body, td).
Node* ParagraphOf(Node* node);
// The body, or the document node when there is none.
Node* EditRoot(Document& doc);

// A copy of the element alone: tag and attributes, no children.
std::unique_ptr<Node> ShallowClone(const Node& element);
// Turns a text position into a child position of its parent, splitting the text if needed.
Position ToElementPosition(const Position& pos);
// Splits the tree at `pos` up to (not including) `ancestor`; returns the child index in
// `ancestor` where the split lies. `left`/`right` receive, top-down, the halves it made.
size_t SplitTo(const Position& pos, Node* ancestor, std::vector<Node*>* left = nullptr,
               std::vector<Node*>* right = nullptr);
// Removes the content between two positions of one tree, joining what was split (two halves of
// a paragraph become one). Works on detached trees too.
void DeleteContents(const Range& range);
// Inserts nodes at `pos`; block nodes inside a paragraph split it. Returns the position after
// the last node inserted.
Position InsertNodes(const Position& pos, std::vector<std::unique_ptr<Node>> nodes);
// Moves the children of `element` into its parent in its place and removes it.
void Unwrap(Node* element);
// Wraps `node` in `wrapper` (which takes its place).
Node* Wrap(Node* node, std::unique_ptr<Node> wrapper);
// Removes inline format elements left without content (not `keep`, which may hold the caret).
void RemoveEmptyInline(Node* root, const Node* keep);
// Joins adjacent inline elements of the same tag and attributes, and adjacent text nodes.
void MergeAdjacent(Node* parent);

// Text and atomic nodes overlapping [start, end) (offsets of `map`); the tree is not changed.
std::vector<Node*> NodesBetween(const TextMap& map, size_t start, size_t end);


}  // namespace platform::html::editing
