#pragma once

class Match;
class UserInfo;

// Which of a match's two teams a chat user supports, as the chat views
// colour it: the left team blue, the right team yellow, anyone else grey.
namespace WNChatSide {

enum Side { None = 0, Left = 1, Right = 2 };
constexpr const char* kLeftColour = "#5fbefb";
constexpr const char* kRightColour = "#ffc037";

// The integer the user's campId starts with; 0 for none or for text that
// starts with no number.
long long campIdOf(const UserInfo* user);
bool hasTeams(const Match* match);
// None also when the match has no teams or the user supports no team of it.
Side sideOf(const Match* match, const UserInfo* user);

}  // namespace WNChatSide
