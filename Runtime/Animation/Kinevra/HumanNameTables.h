// The human name tables: the 92 muscle texts (the 52 body muscles, then the
// 20 finger muscles of the left and of the right hand, "Left Thumb 1
// Stretched" .. "Right Little 3 Stretched") and the 54 bone texts (the 24
// body bones, then the 15 finger bones of each hand, "Left Thumb Proximal" ..
// "Right Little Distal"), composed from the body name table.
//
// The Animator's class initialiser builds them and its clean-up releases
// them, both on the main thread; in between they are read-only (any thread).
#pragma once

enum : int
{
    kHumanMuscleNameCount = 92,
    kHumanBoneNameCount = 54,
};

// Builds the two tables in label Animation; once built, later calls do
// nothing.
void RegisterAnimationNameTables();
// Frees the two tables; a later RegisterAnimationNameTables builds them again.
void ReleaseAnimationGlobals();

// Text index of its table; "" outside the table or while it is not built.
const char* GetHumanMuscleName(int index);
const char* GetHumanBoneName(int index);
