# The parts of the test support that make up the simulated machine (virtual clock, scripted
# keys, recorded frames, simulated tone device): the console and the game only, so they build
# for any CPU and for the web page. The rest of tests/support/ drives real terminals, windows
# and processes.
set(NUMERANDIA_SIMULATED_MACHINE_PARTS game_script simulated_machine simulated_tone_device
                                       watching_display)
