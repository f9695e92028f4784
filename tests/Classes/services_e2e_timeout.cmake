# Read by CTest after the discovered tests of test_Classes are listed.
set_tests_properties(
  ServicesEndToEnd.ARaceFinishSortsOnTheBoardAsksForAReviewAndShowsOnTheDashboard
  ServicesEndToEnd.FinishingTheFirstLocationsTenthTrackUnlocksItsAchievementWithABanner
  PROPERTIES TIMEOUT 900)
