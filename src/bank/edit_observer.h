/// What a folder edit reports as it goes: each phase of its work begun and then done, the
/// container that could not be put in place, and the commit. A phase that raised is not
/// done; nothing is reported after a refusal or a failure. Without an observer a batch
/// reports nothing. The phases are the batch's own; a front end words them, or shows steps
/// of its own around them.
#pragma once

namespace bank {

enum class EditPhase {
  CheckingSound,   // an import's header read and checked against its category
  WritingIndex,    // the working copy of each container, with its edited indexes
  AppendingAudio,  // the new sounds' data appended to their audio banks (none: nothing)
};

class EditObserver {
 public:
  virtual ~EditObserver() = default;
  virtual void Begin(EditPhase phase) = 0;
  virtual void Done(EditPhase phase) = 0;
  /// The edited container cannot be written beside the old one, or cannot replace it. A
  /// failure is raised when this returns; the folder is as it was.
  virtual void ContainerNotReplaced() {}
  /// Every file of the batch is current.
  virtual void Committed() {}
};

}  // namespace bank
