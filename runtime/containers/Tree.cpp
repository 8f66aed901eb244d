/*
 * An intrusive red-black tree whose order comes only from compare_, which sees a key and a node.
 * Lookups walk down from root_. Insertion goes through FindWithPath, which splits every node with
 * two red children on the way down; LinkNew then links a leaf and splits it too, which colours it
 * red and repairs a red parent. DetachNode unlinks a node without rebalancing. The constructor
 * puts the tree on the cleanup chain, so a passing throw runs Release, and Clear hands every node
 * to destroy_.
 */
#include "runtime/containers/Tree.h"

namespace runtime {
namespace {

// A null child counts as black, so the tree needs no sentinel leaf.
bool IsRed(const TreeNode* node) { return node != nullptr && node->colour == TreeColour::kRed; }

void SetParent(TreeNode* child, TreeNode* parent) {
  if (child != nullptr) child->parent = parent;
}

}  // namespace

Tree::Tree(LibraryContext* context, Compare compare, DestroyNode destroy, void* destroyContext)
    : compare_(compare), destroy_(destroy), destroyContext_(destroyContext) {
  // From here a passing throw runs Release just as the destructor does.
  Hold(context);
}

Tree::~Tree() { Release(); }

void Tree::Release() {
  // Clear leaves root_ null and LeaveChain does nothing when already unlinked, so a second
  // Release, such as the destructor's after an unwind, has no effect.
  Clear();
  LeaveChain();
}

TreeNode* Tree::Find(const void* key) const {
  TreeNode* node = root_;
  while (node != nullptr) {
    const int order = compare_(key, node);
    if (order == 0) return node;
    node = order < 0 ? node->left : node->right;
  }
  return nullptr;
}

TreeNode* Tree::FindFloor(const void* key) const {
  TreeNode* candidate = nullptr;
  TreeNode* node = root_;
  while (node != nullptr) {
    const int order = compare_(key, node);
    if (order == 0) return node;
    // A smaller node is kept as the best so far before the walk goes right. With root 20, children
    // 10 and 30, and key 25, the walk keeps 20, goes left from 30 to null and returns 20.
    if (order > 0) {
      candidate = node;
      node = node->right;
    } else {
      node = node->left;
    }
  }
  return candidate;
}

TreeNode* Tree::FindBelow(const void* key) const {
  TreeNode* candidate = nullptr;
  TreeNode* node = root_;
  while (node != nullptr) {
    // Unlike FindFloor, an equal key also goes left, so a match is never returned. With the same
    // tree and key 20, the walk goes left to 10, keeps it and returns 10.
    if (compare_(key, node) > 0) {
      candidate = node;
      node = node->right;
    } else {
      node = node->left;
    }
  }
  return candidate;
}

TreeNode* Tree::FindCeiling(const void* key) const {
  TreeNode* candidate = nullptr;
  TreeNode* node = root_;
  while (node != nullptr) {
    const int order = compare_(key, node);
    if (order == 0) return node;
    if (order < 0) {
      candidate = node;
      node = node->left;
    } else {
      node = node->right;
    }
  }
  return candidate;
}

TreeNode** Tree::SlotOf(TreeNode* node) {
  TreeNode* parent = node->parent;
  // The root is held by root_, and any other node by its parent's left or right field, so a caller
  // can replace a node without knowing its side.
  if (parent == nullptr) return &root_;
  return parent->left == node ? &parent->left : &parent->right;
}

// Moves `child` into its parent's place, the parent becoming its child.
void Tree::RotateUp(TreeNode* child) {
  TreeNode* parent = child->parent;
  // Found before any link changes, since SlotOf reads the parent's own parent and that parent's
  // children.
  TreeNode** slot = SlotOf(parent);
  if (parent->left == child) {
    // The child's inner subtree crosses over to the parent, which keeps the in-order sequence.
    parent->left = child->right;
    SetParent(child->right, parent);
    child->right = parent;
  } else {
    parent->right = child->left;
    SetParent(child->left, parent);
    child->left = parent;
  }
  child->parent = parent->parent;
  parent->parent = child;
  *slot = child;
}

// The split step of top-down insertion: the node turns red and its children
// black; a red parent is then resolved by one or two rotations.
void Tree::Split(TreeNode* node) {
  // Colour flip: the subtree keeps its black height, and only a red parent can now break the red
  // rule.
  node->colour = TreeColour::kRed;
  if (node->left != nullptr) node->left->colour = TreeColour::kBlack;
  if (node->right != nullptr) node->right->colour = TreeColour::kBlack;
  TreeNode* parent = node->parent;
  // A red parent without a grandparent is the root, which only a detach can
  // leave red: colouring it black below is all it needs.
  if (IsRed(parent) && parent->parent != nullptr) {
    TreeNode* grandparent = parent->parent;
    grandparent->colour = TreeColour::kRed;
    TreeNode* top = parent;
    // This is a zig-zag when node and parent hang on opposite sides, for example parent left of
    // the grandparent and node right of the parent. The first rotation lines them up, and the
    // second lifts the middle one above the grandparent.
    if ((grandparent->left == parent) != (parent->left == node)) {
      RotateUp(node);  // zig-zag: straighten first
      top = node;
    }
    RotateUp(top);
    top->colour = TreeColour::kBlack;
  }
  // A flip at the root adds one black level to every path at once, so the root is blackened each
  // time.
  root_->colour = TreeColour::kBlack;
}

bool Tree::FindWithPath(Path* path, const void* key) {
  path->slot = &root_;
  path->parent = nullptr;
  while (*path->slot != nullptr) {
    TreeNode* node = *path->slot;
    if (IsRed(node->left) && IsRed(node->right)) Split(node);
    // The split may have rotated the node upward; it still roots a subtree
    // that holds the key's place, so the descent goes on from it.
    const int order = compare_(key, node);
    if (order == 0) {
      // The slot is found again from the node's parent rather than the one followed down, since a
      // rotation may have moved the node.
      path->slot = SlotOf(node);
      path->parent = node->parent;
      return true;
    }
    path->parent = node;
    path->slot = order < 0 ? &node->left : &node->right;
  }
  // Not found: slot is the null child where the key belongs and parent owns it. LinkNew needs this
  // path before anything else changes the tree.
  return false;
}

void Tree::LinkNew(TreeNode* node, const Path& path) {
  node->left = nullptr;
  node->right = nullptr;
  node->parent = path.parent;
  *path.slot = node;
  Split(node);
}

TreeNode* Tree::InsertOrReplace(TreeNode* node, const void* key) {
  Path path;
  if (!FindWithPath(&path, key)) {
    LinkNew(node, path);
    return node;
  }
  TreeNode* old = *path.slot;
  // Relinking a node that is already in the tree changes nothing and destroys nothing.
  if (old == node) return node;
  // The new node takes the old one's links and colour, so the shape and balance stay as they were.
  // The old node is destroyed only once it is out of the tree.
  node->left = old->left;
  node->right = old->right;
  node->parent = old->parent;
  node->colour = old->colour;
  SetParent(node->left, node);
  SetParent(node->right, node);
  *path.slot = node;
  if (destroy_ != nullptr) destroy_(destroyContext_, old);
  return node;
}

TreeNode* Tree::RemoveKey(const void* key) {
  Path path;
  // The descent still splits, so even a removal that finds nothing may recolour and rotate.
  if (!FindWithPath(&path, key)) return nullptr;
  TreeNode* node = DetachNode(path.slot);
  // A detach can move a red node into the root, so the root is blackened here.
  if (root_ != nullptr) root_->colour = TreeColour::kBlack;
  return node;
}

TreeNode* Tree::DetachNode(TreeNode** slot) {
  TreeNode* node = *slot;
  TreeNode* replacement;
  if (node->left == nullptr) {
    // With at most one child, that child or null takes the node's place.
    replacement = node->right;
  } else if (node->right == nullptr) {
    replacement = node->left;
  } else {
    // With two children, the leftmost node of the right subtree is detached first. It has no left
    // child, so that inner call takes the one-child path. It then takes the node's links and
    // colour.
    TreeNode** leftmost = &node->right;
    while ((*leftmost)->left != nullptr) leftmost = &(*leftmost)->left;
    replacement = DetachNode(leftmost);
    replacement->left = node->left;
    replacement->right = node->right;  // read after the detach, which may change it
    replacement->colour = node->colour;
    SetParent(replacement->left, replacement);
    SetParent(replacement->right, replacement);
  }
  SetParent(replacement, node->parent);
  *slot = replacement;
  // The removed node keeps no links into the tree.
  node->left = node->right = node->parent = nullptr;
  return node;
}

TreeNode* Tree::Begin() const {
  TreeNode* node = root_;
  if (node == nullptr) return nullptr;
  while (node->left != nullptr) node = node->left;
  return node;
}

TreeNode* Tree::Next(const TreeNode* node) {
  if (node->right != nullptr) {
    TreeNode* next = node->right;
    while (next->left != nullptr) next = next->left;
    return next;
  }
  const TreeNode* child = node;
  TreeNode* parent = node->parent;
  // Without a right subtree, the walk climbs while it comes up from a right child. The first
  // ancestor reached from its left is next, and null follows the last node.
  while (parent != nullptr && parent->right == child) {
    child = parent;
    parent = parent->parent;
  }
  return parent;
}

void Tree::Clear() {
  if (destroy_ != nullptr) {
    // Post-order without recursion: a tree unbalanced by detaches can be
    // deep.
    TreeNode* node = root_;
    while (node != nullptr) {
      if (node->left != nullptr) {
        node = node->left;
      } else if (node->right != nullptr) {
        node = node->right;
      } else {
        TreeNode* parent = node->parent;
        // Each leaf is cut from its parent before it is destroyed, so the parent later reads as a
        // leaf and is destroyed in turn, with no stack.
        if (parent != nullptr) (parent->left == node ? parent->left : parent->right) = nullptr;
        destroy_(destroyContext_, node);
        node = parent;
      }
    }
  }
  // Without a destroy function the nodes are only forgotten.
  root_ = nullptr;
}

}  // namespace runtime
