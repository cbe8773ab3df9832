#pragma once
// Whether two structure items carry the same content: the fields records and remote
// replies hold, not the panes' tree node and number.

#include "library/bookfiles/structureitem.h"

namespace quilltest {

inline bool SameContent(const TQLDBItem& a, const TQLDBItem& b) {
  return a.BookKey == b.BookKey && a.ItemID == b.ItemID && a.Hidden == b.Hidden && a.HasChildren == b.HasChildren &&
         a.ShownAsTopic == b.ShownAsTopic && a.SiteID == b.SiteID && a.Level == b.Level && a.ParentID == b.ParentID &&
         a.AddedEntry == b.AddedEntry && a.Reference == b.Reference && a.OwnTitle == b.OwnTitle &&
         a.NotInterpreted == b.NotInterpreted && a.HitTarget == b.HitTarget && a.Highlight == b.Highlight &&
         a.LinkTarget == b.LinkTarget && a.SecondString == b.SecondString && a.Title == b.Title &&
         a.ExpandedIcon == b.ExpandedIcon && a.CollapsedIcon == b.CollapsedIcon && a.TopicIcon == b.TopicIcon;
}

}  // namespace quilltest
