#pragma once
// Choosing the objects of a file of several (--object NAME|N, --merge), the
// same for every reader that has objects: the ASE scene's geometry objects,
// the glTF nodes with a mesh, the OBJ file's "o" (or "g") parts. Each reader
// lists its objects as choosables and words its messages with its own noun.

#include <cstddef>
#include <string>
#include <vector>

#include "convert/JobOptions.h"

namespace meshferry {

// One object as a choice names it: its number (from 0 in file order, its
// place in the list), its name, and the group it stands in ("" for none).
struct TChoosable {
  std::size_t Number = 0;
  std::string Name;
  std::string Group;
};

// How a reader's messages name its objects and its file.
struct TChoiceWords {
  std::string Noun;      // "geometry object", "object"
  std::string Whole;     // what holds them in the warning: "scene", "file"
  std::string NoneText;  // the message's tail when there are none: "it has no ..."
};

// "geometry object 1 "Crate"".
std::string ChoosableLabel(const TChoosable& Object, const TChoiceWords& Words);

// What a file has, for a message about an object it does not have: "it has
// 0 "Floor", 1 "Crate" (in group "Props")", the first ten and then ", and 5
// more"; Words.NoneText when it has none.
std::string WhatTheFileHas(const std::vector<TChoosable>& Objects, const TChoiceWords& Words);

// The numbers of the objects Choice writes, in file order. First is the
// object written without a choice (FirstTopLevel). A name or number that is
// not there raises with a list of what is; a merge of nothing raises too.
std::vector<std::size_t> ChosenNumbers(const std::vector<TChoosable>& Objects, const TObjectChoice& Choice,
                                       std::size_t First, const TChoiceWords& Words);

// The warning of what writing without a choice leaves out: "the scene has 3
// geometry objects; only geometry object 0 "Floor" was written". Empty when
// the user chose or there is one object at most.
std::string LeftOutText(const std::vector<TChoosable>& Objects, const TObjectChoice& Choice, std::size_t First,
                        const TChoiceWords& Words);

}  // namespace meshferry
