# Read by CTest after the discovered tests: tests that take over 10 s get the label "slow"
# besides their tier, so `ctest -LE slow` gives a quick loop. Times from ctest's own record
# (build/Testing/Temporary/CTestCostData.txt).
set_tests_properties(ConsoleWindow.WebPanelsShowTheSiteOrTheFailureText
  PROPERTIES LABELS "windows;slow")
set_tests_properties(QuarantineFaults.AKillAtAnyStepLosesNoFileAndCutsNoRecord
  PROPERTIES LABELS "e2e;slow")
set_tests_properties(Submit.AStalledServerEndsTheTransferAsAFailure
  PROPERTIES LABELS "e2e;slow")
