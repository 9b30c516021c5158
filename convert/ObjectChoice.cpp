/*
 * Turns the user's object choice into object numbers, and words the errors and the warning that go
 * with it. A loader calls ChosenNumbers first, which raises when nothing fits, and LeftOutText
 * later with the same list, choice and First, so that the warning names the object written. An
 * object's Number must equal its place in the list, since numbers are checked against the list's
 * size.
 */
#include "convert/ObjectChoice.h"

#include "platform/Error.h"

namespace meshferry {

namespace {

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// The most objects a message lists: a file of a million objects would
// otherwise make a line of megabytes that nobody reads.
constexpr std::size_t kListedChoices = 10;

}  // namespace

std::string ChoosableLabel(const TChoosable& Object, const TChoiceWords& Words) {
  return Words.Noun + " " + std::to_string(Object.Number) + " " + Quoted(Object.Name);
}

std::string WhatTheFileHas(const std::vector<TChoosable>& Objects, const TChoiceWords& Words) {
  if (Objects.empty()) return Words.NoneText;
  std::string List = "it has ";
  for (const TChoosable& Object : Objects) {
    // The number doubles as the count of objects listed so far: with 12 objects, 0 to 9 are listed
    // and number 10 returns ", and 2 more". With exactly ten, no tail is added.
    if (Object.Number == kListedChoices)
      return List + ", and " + std::to_string(Objects.size() - kListedChoices) + " more";
    if (Object.Number > 0) List += ", ";
    List += std::to_string(Object.Number) + " " + Quoted(Object.Name);
    if (!Object.Group.empty()) List += " (in group " + Quoted(Object.Group) + ")";
  }
  return List;
}

std::vector<std::size_t> ChosenNumbers(const std::vector<TChoosable>& Objects, const TObjectChoice& Choice,
                                       std::size_t First, const TChoiceWords& Words) {
  switch (Choice.Kind) {
    case TObjectChoice::TKind::FirstTopLevel:
      if (Objects.empty()) throw Error("The file has no " + Words.Noun + " to write: " + Words.NoneText);
      // First is passed through as it is; the caller must give a number that the list holds.
      return {First};
    case TObjectChoice::TKind::ByName:
      for (const TChoosable& Object : Objects)
        if (Object.Name == Choice.Name) return {Object.Number};
      throw Error("The file has no " + Words.Noun + " named " + Quoted(Choice.Name) + ": " +
                  WhatTheFileHas(Objects, Words));
    case TObjectChoice::TKind::ByNumber:
      if (Choice.Number < Objects.size()) return {Choice.Number};
      throw Error("The file has no " + Words.Noun + " number " + std::to_string(Choice.Number) +
                  " (counted from 0): " + WhatTheFileHas(Objects, Words));
    case TObjectChoice::TKind::Merge: {
      if (Objects.empty()) throw Error("The file has no " + Words.Noun + " to merge: " + Words.NoneText);
      std::vector<std::size_t> All;
      for (const TChoosable& Object : Objects) All.push_back(Object.Number);
      return All;
    }
  }
  return {};
}

std::string LeftOutText(const std::vector<TChoosable>& Objects, const TObjectChoice& Choice, std::size_t First,
                        const TChoiceWords& Words) {
  // A name, a number or a merge is the user's own choice and gets no warning. Past this line there
  // are at least two objects, so the plural "s" fits.
  if (Choice.Kind != TObjectChoice::TKind::FirstTopLevel || Objects.size() <= 1) return {};
  return "the " + Words.Whole + " has " + std::to_string(Objects.size()) + " " + Words.Noun + "s; only " +
         ChoosableLabel(Objects[First], Words) + " was written";
}

}  // namespace meshferry
