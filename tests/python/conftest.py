# The module's own pytest plugin: the simulated_drive and kymoris_home fixtures.
pytest_plugins = ["kymoris.testing"]
