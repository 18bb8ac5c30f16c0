#pragma once
// Jet's error numbers and descriptions, as the library reports its failures.

#include <cstdint>

#include "text/error.h"
#include "text/text.h"

namespace adr::dao {

namespace jet {
inline constexpr int32_t kTableExists = 3010;
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kDuplicateKey = 3022;
inline constexpr int32_t kFileNotFound = 3024;
inline constexpr int32_t kNotValidPassword = 3031;
inline constexpr int32_t kInUse = 3045;
inline constexpr int32_t kUpdateWithoutEdit = 3020;
inline constexpr int32_t kTooFewParameters = 3061;
inline constexpr int32_t kUndefinedFunction = 3085;
inline constexpr int32_t kSyntaxExpression = 3075;
inline constexpr int32_t kNoInputTable = 3078;
inline constexpr int32_t kInvalidStatement = 3129;
inline constexpr int32_t kSyntaxFrom = 3131;
inline constexpr int32_t kSyntaxInsert = 3134;
inline constexpr int32_t kSyntaxUpdate = 3144;
inline constexpr int32_t kFieldTooSmall = 3163;
inline constexpr int32_t kFieldNotUpdatable = 3164;
inline constexpr int32_t kDuplicateField = 3191;
inline constexpr int32_t kDatabaseExists = 3204;
inline constexpr int32_t kLocked = 3218;
inline constexpr int32_t kInvalidOperation = 3219;
inline constexpr int32_t kItemNotFound = 3265;
inline constexpr int32_t kFieldInIndex = 3280;
inline constexpr int32_t kPrimaryExists = 3283;
inline constexpr int32_t kIndexExists = 3284;
inline constexpr int32_t kSyntaxCreateTable = 3290;
inline constexpr int32_t kSyntaxAlterTable = 3293;
inline constexpr int32_t kSyntaxDrop = 3295;
inline constexpr int32_t kRequired = 3314;
inline constexpr int32_t kZeroLength = 3315;
inline constexpr int32_t kNotADatabase = 3343;
inline constexpr int32_t kExclusive = 3356;
inline constexpr int32_t kObjectClosed = 3420;
inline constexpr int32_t kConversion = 3421;
inline constexpr int32_t kTypeMismatch = 3464;
inline constexpr int32_t kEngineError = 3000;
}  // namespace jet

// The Jet description of a number; detail fills in the name the message is about.
Text jetDescription(int32_t number, TextView detail = {});
[[nodiscard]] Error jetError(int32_t number, TextView detail = {});

}  // namespace adr::dao
