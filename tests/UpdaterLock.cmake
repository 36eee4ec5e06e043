# The update command looks at every process of the machine for a running updater, and one test
# runs a stand-in updater: the tests that use the command never run beside it.
set_tests_properties(
  UpdateCommand.StartsTheUpdaterOnlyWhenNoneRunsAndReportsAMissingOne
  UserTexts.FileFiltersAndBoxesSpeakTheWindowsLanguage
  PROPERTIES RESOURCE_LOCK updater_process)
